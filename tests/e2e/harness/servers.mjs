// The local servers a suite gives the browser: a free port and a page server.
import { createServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { connect, createServer as netServer } from 'node:net';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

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
// refused, so nothing leaves the machine. `serve` names hosts the suite
// answers on this machine itself ({ 'example.com:443': port }): a CONNECT
// to one is written down in `served` instead and carried to that local
// port (an https site of start_https_site). `flags` is what the browser's
// engine needs to use it.
export async function start_refusing_proxy(seen, { serve = {}, served = [] } = {}) {
  const server = createServer((req, res) => {
    seen.push(`${req.method} ${req.url}`);
    res.writeHead(502);
    res.end();
  });
  server.on('connect', (req, socket, head) => {
    const port = Object.hasOwn(serve, req.url) ? serve[req.url] : null;
    if (port === null) {
      seen.push(`CONNECT ${req.url}`);
      socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n');
      return;
    }
    served.push(`CONNECT ${req.url}`);
    const local = connect(port, '127.0.0.2', () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length > 0) local.write(head);
      local.pipe(socket);
      socket.pipe(local);
    });
    const end = () => {
      local.destroy();
      socket.destroy();
    };
    local.on('error', end);
    socket.on('error', end);
  });
  await new Promise((r) => server.listen(0, '127.0.0.3', r));
  return {
    flags: `--proxy-server=http://127.0.0.3:${server.address().port}`,
    close: () => new Promise((r) => server.close(r)),
  };
}

// A file server on 127.0.0.2 whose connections drop part-way, as a network
// that fails does; it answers Range requests as a server that can resume
// does. Each file is `size` bytes (50 MiB by default) whose byte at offset i
// is i % 251, so a file put together from the wrong pieces shows. The
// connection of every request for /files/<name> ends (a FIN, after the
// bytes before `cut`, 8 MiB by default) where the file's name says:
//   lost-*     at `cut`, every time: a request from `cut` on gets its 206
//              headers and no byte;
//   once-*     at `cut` the first time; a request from `cut` on then gets
//              the rest slowly (64 KiB every 100 ms), so the download runs
//              for minutes unless it is cancelled;
//   whole-*    at `cut` the first time; the rest then comes at once;
//   slow-*     never: the whole file comes in 1 MiB steps every 100 ms;
//   changed-*  at `cut` the first time; a request from `cut` on is then
//              answered 200 with another file (`changed`, a different
//              length and content, under another ETag), as a server whose
//              file was replaced meanwhile does.
// /get/<name> is a page that is one big link to /files/<name>. `requests`
// holds what came for the files, in order: { name, range }.
export async function start_dropping_file_server({ size = 50 << 20, cut = 8 << 20 } = {}) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = i % 251;
  const changed = Buffer.alloc(Math.floor(cut / 4) + 4321);
  for (let i = 0; i < changed.length; i++) changed[i] = (i * 7 + 3) % 251;
  const requests = [];
  const server = createServer((req, res) => {
    const name = req.url.match(/^\/files\/((lost|once|whole|slow|changed)-[a-z]+\.bin)$/)?.[1];
    if (!name) {
      const page = req.url.replace(/^\/get\//, '');
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(`<!doctype html><title>Get ${page}</title><style>html,body,a{margin:0;height:100%}a{display:block}</style>` +
        `<a href="/files/${page}" download>Download ${page}</a>`);
      return;
    }
    const range = req.headers.range ?? null;
    requests.push({ name, range });
    const from = Number(/^bytes=(\d+)-$/.exec(range ?? '')?.[1] ?? 0);
    if (name.startsWith('changed-') && from > 0) {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': changed.length,
        'accept-ranges': 'bytes', etag: '"two"', 'content-disposition': `attachment; filename="${name}"` });
      res.end(changed);
      return;
    }
    const headers = { 'content-type': 'application/octet-stream', 'content-length': size - from,
      'accept-ranges': 'bytes', etag: '"one"', 'last-modified': 'Mon, 01 Jan 2024 00:00:00 GMT',
      'content-disposition': `attachment; filename="${name}"` };
    if (from > 0) headers['content-range'] = `bytes ${from}-${size - 1}/${size}`;
    res.writeHead(from > 0 ? 206 : 200, headers);
    const first = requests.filter((r) => r.name === name).length === 1;
    const end = name.startsWith('slow-') ? size : name.startsWith('lost-') || first ? cut : size;
    if (from >= end) {
      res.flushHeaders();
      res.socket.end();
      return;
    }
    if ((name.startsWith('once-') && !first) || name.startsWith('slow-')) {
      const step = name.startsWith('slow-') ? 1 << 20 : 65536;
      let at = from;
      const timer = setInterval(() => {
        const next = Math.min(at + step, end);
        res.write(bytes.subarray(at, next));
        at = next;
        if (at >= end) {
          clearInterval(timer);
          res.end();
        }
      }, 100);
      res.on('close', () => clearInterval(timer));
      return;
    }
    res.write(bytes.subarray(from, end), () => {
      if (end < size) res.socket.end();
      else res.end();
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  return {
    base: `http://127.0.0.2:${server.address().port}`,
    bytes,
    changed,
    requests,
    close: () => { server.closeAllConnections(); return new Promise((r) => server.close(r)); },
  };
}

// An https site standing in for `host` on 127.0.0.2, for the refusing
// proxy to serve: a certificate made for it now (openssl), which the engine
// takes only with `flags`. `page(path)` answers each request's HTML.
export async function start_https_site(host, page) {
  const dir = mkdtempSync(join(tmpdir(), 'parvello-e2e-tls-'));
  let key, cert;
  try {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', `/CN=${host}`,
      '-addext', `subjectAltName=DNS:${host}`, '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')],
    { stdio: 'ignore' });
    key = readFileSync(join(dir, 'key.pem'));
    cert = readFileSync(join(dir, 'cert.pem'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const server = createHttpsServer({ key, cert }, (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(page(req.url));
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  return {
    port: server.address().port,
    flags: '--ignore-certificate-errors',
    close: () => new Promise((r) => server.close(r)),
  };
}
