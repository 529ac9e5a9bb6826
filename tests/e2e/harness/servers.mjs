// The local servers a suite gives the browser: a free port and a page server.
import { createServer } from 'node:http';
import { createServer as netServer } from 'node:net';

export function free_port() {
  return new Promise((resolve) => {
    const s = netServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Pages with known titles, one per path ("/one" … "/three"). They are served
// from 127.0.0.2: the browser refuses to navigate to "localhost", "127.0.0.1"
// and "[::1]" themselves, but any other loopback address is an ordinary site.
export async function start_page_server() {
  const server = createServer((req, res) => {
    const name = req.url.replace(/^\//, '').replace(/[^a-z]/g, '') || 'index';
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Page ${name}</title><h1>${name}</h1><p>A local test page.</p>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const base = `http://127.0.0.2:${server.address().port}`;
  return { base, close: () => new Promise((r) => server.close(r)) };
}

// A site of a suite's own on 127.0.0.2: `page(path)` answers each request's
// HTML, never kept in the engine's cache.
export async function start_html_site(page) {
  const server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(page(req.url));
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  return { base: `http://127.0.0.2:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

// The engine's proxy standing in for every host off this machine, on
// 127.0.0.3: an https address comes as CONNECT host:port, any other as a
// request for its whole address; each is written down in `seen` and
// refused, so nothing leaves the machine. `flags` is what the browser's
// engine needs to use it.
export async function start_refusing_proxy(seen) {
  const server = createServer((req, res) => {
    seen.push(`${req.method} ${req.url}`);
    res.writeHead(502);
    res.end();
  });
  server.on('connect', (req, socket) => {
    seen.push(`CONNECT ${req.url}`);
    socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n');
  });
  await new Promise((r) => server.listen(0, '127.0.0.3', r));
  return {
    flags: `--proxy-server=http://127.0.0.3:${server.address().port}`,
    close: () => new Promise((r) => server.close(r)),
  };
}
