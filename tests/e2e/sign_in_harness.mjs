// The real browser signed in with its account, for the desktop suites: a
// private Secret Service (its own session bus and an unlocked keyring
// daemon) as the browser's credential store, the identity service
// (oauth2-mock-server on 127.0.0.2) and the hosted backend (PostgreSQL 15 +
// PostgREST under row security), for the end-to-end build of the browser
// (`parvello-e2e`, which takes those services from PARVELLO_E2E_ENDPOINTS)
// started by a suite's `desktop_suite`:
//
//   let secrets, peers;
//   const suite = desktop_suite({
//     prepare: async () => {
//       secrets = await start_secret_service();
//       peers = await start_identity_peers({ schema_sql });
//     },
//     env: () => identity_env(peers, secrets),
//   });
//   suite.after(async () => { await peers?.stop(); secrets?.stop(); });
//   const { session } = await sign_in({ browser: suite.browser, chrome: suite.chrome, secrets });
//   peers.backend.sql(…)     // rows for the signed-in user (peers.user.id)
//   secrets.read(service, name);
//
// Needs PARVELLO_CREDENTIAL_TOOL (the `e2e_credential` reader next to the
// build's browser). Every process started here is ended here by its own id.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { start_identity_server, start_postgrest_server } from '../peers/peers.mjs';
import { call_command, wait_until, sleep, HANG_LIMIT_MS } from './harness.mjs';

// The credential-store service of the sign-in and its two entries.
export const SIGN_IN_SERVICE = 'com.tabrinhold.parvello.corvanta-id';
export const SESSION_ENTRY = 'supabase-session';
export const PENDING_ENTRY = 'pending-pkce';

// The account the identity service signs in, and its profile row.
export const DEFAULT_USER = {
  id: '3b9e2f64-0c1d-4f7a-9a51-2e8c6d4b7f10',
  email: 'ann@example.test',
  display_name: 'Ann Example',
  country: 'DE',
  organization: 'org-1',
  organization_name: 'Example Org',
  org_role: 'admin',
};

// The backend's tables of the account status: `profiles` and
// `organizations`, readable by the signed-in user only.
export const IDENTITY_SCHEMA = `
create table public.organizations (id text primary key, name text, logo_url text);
create table public.profiles (
  id text primary key, display_name text, avatar_url text, country text, ulm_plus boolean,
  deactivated boolean, organization text, org_role text);
alter table public.profiles enable row level security;
alter table public.organizations enable row level security;
create policy own_profile on public.profiles for select to authenticated using (id = auth.uid());
create policy member_organization on public.organizations for select to authenticated
  using (id in (select organization from public.profiles where id = auth.uid()));
grant select on public.profiles, public.organizations to authenticated;
`;

const quote = (text) => (text === null || text === undefined ? 'null' : `'${String(text).replaceAll("'", "''")}'`);

// A private session bus with an unlocked gnome-keyring daemon serving the
// Secret Service on it: `env` is what the browser needs to use it, `read`
// gives an entry's text as the browser stored it (null when absent).
export async function start_secret_service(tool = process.env.PARVELLO_CREDENTIAL_TOOL) {
  if (!tool) throw new Error('PARVELLO_CREDENTIAL_TOOL names the e2e_credential reader');
  const dir = mkdtempSync(join(tmpdir(), 'parvello-e2e-secrets-'));
  for (const sub of ['home', 'data', 'config', 'cache']) mkdirSync(join(dir, sub));
  mkdirSync(join(dir, 'run'), { mode: 0o700 });
  const socket = join(dir, 'bus');
  // No service files: nothing is started on this bus behind the suite's back.
  writeFileSync(join(dir, 'bus.conf'), '<busconfig><type>session</type>' +
    `<listen>unix:path=${socket}</listen><auth>EXTERNAL</auth>` +
    '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>' +
    '<allow own="*"/></policy></busconfig>');
  const address = `unix:path=${socket}`;
  const env = {
    PATH: process.env.PATH,
    HOME: join(dir, 'home'),
    XDG_RUNTIME_DIR: join(dir, 'run'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    DBUS_SESSION_BUS_ADDRESS: address,
  };
  const children = [];
  const stop = () => {
    process.off('exit', stop);
    for (const child of children.reverse()) if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    children.length = 0;
    rmSync(dir, { recursive: true, force: true });
  };
  // Also when the suite ends without stopping it.
  process.on('exit', stop);
  const read = (service, name) => {
    const out = execFileSync(tool, [service, name], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, ASAN_OPTIONS: 'detect_leaks=0' },
      stdio: ['ignore', 'pipe', 'pipe'],
      timeout: HANG_LIMIT_MS,
    });
    return JSON.parse(out.toString());
  };
  try {
    children.push(spawn('dbus-daemon', ['--nofork', `--config-file=${join(dir, 'bus.conf')}`], { env, stdio: 'ignore' }));
    for (const end = Date.now() + HANG_LIMIT_MS; Date.now() < end && !existsSync(socket); ) await sleep(50);
    if (!existsSync(socket)) throw new Error('the private session bus did not start');
    const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env,
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    children.push(keyring);
    // --unlock reads the new login keyring's password from standard input.
    keyring.stdin.end('e2e-keyring-password');
    // The daemon takes a moment to claim the Secret Service's name.
    let last = null;
    for (const end = Date.now() + HANG_LIMIT_MS; Date.now() < end; ) {
      try {
        read(SIGN_IN_SERVICE, 'probe');
        last = null;
        break;
      } catch (e) {
        last = e;
        await sleep(100);
      }
    }
    if (last) throw new Error(`the Secret Service did not answer: ${last.stderr?.toString().trim() || last.message}`);
  } catch (e) {
    stop();
    throw e;
  }
  return { address, env: { DBUS_SESSION_BUS_ADDRESS: address }, read, stop };
}

// The identity service and the hosted backend of one sign-in, sharing their
// JWT secret: `endpoints` is what the browser is pointed at. `schema_sql`
// adds tables after IDENTITY_SCHEMA; the user's profile and organization
// rows are in place.
export async function start_identity_peers({ user = DEFAULT_USER, schema_sql = '', api_key = 'e2e-publishable-key' } = {}) {
  const jwt_secret = `e2e-jwt-secret-${Math.random().toString(36).slice(2)}-0123456789abcdef`;
  const identity = await start_identity_server({ jwt_secret, user_id: user.id, user_email: user.email });
  let backend;
  try {
    backend = await start_postgrest_server({ jwt_secret, schema_sql: IDENTITY_SCHEMA + schema_sql });
    if (user.organization) {
      backend.sql(`insert into public.organizations values (${quote(user.organization)}, ` +
        `${quote(user.organization_name)}, null);`);
    }
    backend.sql(`insert into public.profiles values (${quote(user.id)}, ${quote(user.display_name)}, null, ` +
      `${quote(user.country)}, false, false, ${quote(user.organization)}, ${quote(user.org_role)});`);
  } catch (e) {
    await backend?.stop();
    await identity.stop();
    throw e;
  }
  return {
    user,
    jwt_secret,
    identity,
    backend,
    endpoints: { identity: identity.origin, backend: backend.base_url, apiKey: api_key },
    async stop() {
      await backend.stop();
      await identity.stop();
    },
  };
}

// What the end-to-end build of the browser needs to run against `peers`
// with the private Secret Service `secrets` as its credential store: the
// list refresh and the update check get an address that refuses at once, so
// the run reaches no server but the suite's.
export const identity_env = (peers, secrets) => ({
  PARVELLO_E2E_ENDPOINTS: JSON.stringify({ filterLists: 'http://127.0.0.1:0', update: 'http://127.0.0.1:0', ...peers.endpoints }),
  ...secrets.env,
});

// A whole sign-in as the interface starts it: `begin_login` from the `main`
// window opens the identity service's authorize page in a tab, the service
// redirects to `parvello://auth/callback`, the browser takes the redirect in
// and exchanges the code, and the session lands in the credential store.
// Resolves with the stored session (parsed) and the signed-in
// `account_status` answer.
export async function sign_in({ browser, chrome, secrets }) {
  const before = secrets.read(SIGN_IN_SERVICE, SESSION_ENTRY);
  const begun = await call_command(chrome, 'begin_login', {}, browser);
  if (!begun.ok || begun.value !== null) throw new Error(`begin_login answered ${JSON.stringify(begun.value)}`);
  const text = await wait_until('the stored session', async () => {
    const now = secrets.read(SIGN_IN_SERVICE, SESSION_ENTRY);
    return now !== before ? now : null;
  }, browser);
  const status = await wait_until('account_status signed in', async () => {
    const answer = await call_command(chrome, 'account_status', {}, browser);
    return answer.ok && answer.value?.signedIn === true ? answer.value : null;
  }, browser);
  return { session_text: text, session: JSON.parse(text), status };
}
