// The identity service as the suites run it: oauth2-mock-server with the
// service's own paths, on the address given (127.0.0.2 in the suites).
// The token answer gains the signed-in `user`, and its access token becomes
// an HS256 JWT for that user that PostgREST accepts (role "authenticated",
// `sub` the user's id), so one sign-in reaches the backend's row security.
//
//   node identity_server.mjs HOST
//   env: PEER_JWT_SECRET (at least 32 characters), PEER_USER_ID, PEER_USER_EMAIL
//
// Prints {"port":N} on standard output once it listens and ends when its
// standard input closes, so it never outlives the suite that started it.
import { createHmac } from 'node:crypto';
import { OAuth2Server } from 'oauth2-mock-server';

const host = process.argv[2] ?? '127.0.0.2';
const secret = process.env.PEER_JWT_SECRET ?? '';
const userId = process.env.PEER_USER_ID ?? '';
const email = process.env.PEER_USER_EMAIL ?? null;
if (secret.length < 32 || userId === '') {
  console.error('identity_server: PEER_JWT_SECRET (32+ characters) and PEER_USER_ID are needed');
  process.exit(2);
}

const base64url = (data) => Buffer.from(data).toString('base64url');
function hs256(claims) {
  const head = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = base64url(JSON.stringify(claims));
  const signature = createHmac('sha256', secret).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${signature}`;
}

const server = new OAuth2Server(undefined, undefined, {
  endpoints: { authorize: '/auth/connect/login', token: '/api/connect/token' },
});
await server.issuer.keys.generate('RS256');

server.service.on('beforeResponse', (response) => {
  if (response.statusCode !== 200) return;
  const now = Math.floor(Date.now() / 1000);
  response.body.access_token = hs256({
    sub: userId,
    role: 'authenticated',
    aud: 'authenticated',
    iat: now,
    exp: now + response.body.expires_in,
  });
  response.body.user = { id: userId, email };
});

await server.start(0, host);
process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
process.stdin.resume();
process.stdin.on('end', async () => {
  await server.stop();
  process.exit(0);
});
