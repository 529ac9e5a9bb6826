import { describe, expect, it } from 'vitest';
import { newest_answers } from './read_rounds';

// A read whose answers the test gives, in any order.
function answered_by_hand() {
  const waiting: ((value: string) => void)[] = [];
  const read = () => new Promise<string>((resolve) => waiting.push(resolve));
  return { read, answer: (n: number, value: string) => waiting[n](value) };
}

describe('newest_answers', () => {
  it.each([
    ['in order', [0, 1], ['old', 'new']],
    ['the other way round', [1, 0], ['new']],
  ])('answered %s, the last answer taken is the newest read', async (_, order, taken_expected) => {
    const { read, answer } = answered_by_hand();
    const taken: string[] = [];
    const reread = newest_answers(read, (v) => taken.push(v));
    const reads = [reread(), reread()];
    for (const n of order) answer(n, n === 0 ? 'old' : 'new');
    await Promise.all(reads);
    expect(taken).toEqual(taken_expected);
  });
});
