import { describe, expect, it } from 'vitest';
import { is_web_address } from './popup_request';

describe('is_web_address', () => {
  it('holds for absolute http and https addresses alone', () => {
    expect(['https://a.test/x', 'HTTP://A.test', 'http://127.0.0.2:8000/f.csv'].map(is_web_address)).toEqual([true, true, true]);
    const others = [
      'data:text/csv,name,email%0Aann,ann@example.com',
      'blob:http://127.0.0.2:8000/2b1f4c3e',
      'about:blank',
      'javascript:alert(1)',
      'file:///home/ann/f.csv',
      'parvello//downloads',
      'example.com/f.csv',
      'two words',
      '',
    ];
    expect(others.filter(is_web_address)).toEqual([]);
  });
});
