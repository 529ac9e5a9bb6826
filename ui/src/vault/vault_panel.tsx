// The vault panel: the side panel of the password vault. The frame is driven
// by the size reporter; the panel proper exists only while the frame is in the
// document, so its polls, its state and any revealed password end with it.
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  Check,
  CircleAlert,
  Copy,
  Eye,
  EyeOff,
  KeyRound,
  LoaderCircle,
  Lock,
  LockOpen,
  Plus,
  RefreshCw,
  Search,
  ShieldCheck,
  User,
  X,
} from 'lucide-preact';
import type { ComponentType } from 'preact';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { is_keyring_missing } from '../account/account_store';
import { KEYRING_TEXTS } from '../texts';
import { invoke_command, type ItemSummary, type VaultSnapshot } from '../bridge/commands';
import { Button, Tooltip } from '../kit/kit';
import { use_size_reporter } from '../panels/size_reporter';
import { use_vault_look, vault_status, type VaultLook } from './vault_status';
import {
  AUTO_LOCK_CHOICES,
  COPIED_MS,
  PAIRING_INTERVAL_MS,
  REVEAL_MS,
  SNAPSHOT_INTERVAL_MS,
  failure_message,
  item_subline,
  not_saved_reason,
  unreadable_text,
} from './vault_logic';
import '../styles/panels.css';
import '../styles/vault.css';

export const VAULT_ID = 'vault-sidebar';

/** The vault as its state is known: open or closed padlock, or a key where no state is known or there is no vault. */
export function VaultIcon({ look, size, strokeWidth }: { look: VaultLook; size: number; strokeWidth?: number }) {
  const Icon = look === 'unlocked' ? LockOpen : look === 'locked' ? Lock : KeyRound;
  return <Icon size={size} strokeWidth={strokeWidth} data-vault-look={look} />;
}

export function VaultSidebar({ bridge, open, close, report }: { bridge: Bridge; open: boolean; close(): void; report(width: number): void }) {
  const { mounted, ref } = use_size_reporter<HTMLElement>('width', open, report);
  const look = use_vault_look(bridge);
  if (!mounted) return null;
  return (
    <aside
      ref={ref}
      id={VAULT_ID}
      class={`vault-sidebar${open ? '' : ' is-closing'}`}
      aria-label="Murzen"
      aria-hidden={open ? undefined : 'true'}
      inert={!open}
    >
      <div class="vault-sidebar-inner parvello-texture">
        <div class="vault-sidebar-head">
          <span class="vault-sidebar-icon">
            <VaultIcon look={look} size={16} />
          </span>
          <h2 class="vault-sidebar-title">Murzen</h2>
          <button type="button" class="icon-button vault-sidebar-close" aria-label="Close Murzen" onClick={close}>
            <X size={15} />
          </button>
        </div>
        <div class="vault-sidebar-body">
          <VaultPanel bridge={bridge} />
        </div>
      </div>
    </aside>
  );
}

const Spinner = ({ size = 14 }: { size?: number }) => <LoaderCircle class="vault-spin" size={size} />;

function Notice({
  Icon,
  heading,
  text,
  code,
  children,
}: {
  Icon: ComponentType<{ size?: number }>;
  heading: string;
  text: string;
  code?: string | null;
  children?: preact.ComponentChildren;
}) {
  return (
    <section class="vault-notice">
      <span class="vault-notice-icon">
        <Icon size={18} />
      </span>
      <h3>{heading}</h3>
      <p>{text}</p>
      {code && (
        <p class="vault-code" aria-label={`Pairing code ${code}`}>
          {[...code].map((c, i) => (
            <span key={i}>{c}</span>
          ))}
        </p>
      )}
      <div class="vault-notice-actions">{children}</div>
    </section>
  );
}

export function VaultPanel({ bridge }: { bridge: Bridge }) {
  const [snapshot, set_snapshot] = useState<VaultSnapshot | null>(null);
  const [query, set_query] = useState('');
  const [results, set_results] = useState<ItemSummary[] | null>(null);
  const [busy, set_busy] = useState(false);
  const [message, set_message] = useState('');
  const [adding, set_adding] = useState(false);
  // The last read failed for want of a system keyring.
  const [keyring_missing, set_keyring_missing] = useState(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const take = (s: VaultSnapshot) => {
    // What the toolbar's button shows follows every answer, also one that
    // comes after the panel closed.
    vault_status().take(s);
    if (alive.current) set_snapshot(s);
  };

  const read = () =>
    invoke_command(bridge, 'vault_snapshot').then(
      (a) => {
        take(a);
        if (alive.current) set_keyring_missing(false);
      },
      (e) => {
        log_failure('vault_snapshot', e);
        if (!alive.current) return;
        set_keyring_missing(is_keyring_missing(e));
        set_message(failure_message(e, 'Could not read the vault.'));
      },
    );

  useEffect(() => {
    void read();
    const timer = window.setInterval(() => void read(), SNAPSHOT_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, [bridge]);

  const code = snapshot?.pairingCode ?? null;
  useEffect(() => {
    if (!code) return;
    let current = true;
    const poll = () =>
      invoke_command(bridge, 'vault_poll_enrollment').then(
        (a) => {
          if (current) take(a);
        },
        () => undefined,
      );
    void poll();
    const timer = window.setInterval(() => void poll(), PAIRING_INTERVAL_MS);
    return () => {
      current = false;
      window.clearInterval(timer);
    };
  }, [bridge, code]);

  const unlocked = snapshot?.status === 'unlocked';
  useEffect(() => {
    if (!unlocked) {
      set_results(null);
      return;
    }
    let current = true;
    invoke_command(bridge, 'vault_search', { query }).then(
      (a) => {
        if (!current) return;
        set_results(a);
      },
      (e) => {
        log_failure('vault_search', e);
        if (current) set_results(null);
      },
    );
    return () => {
      current = false;
    };
  }, [bridge, query, snapshot]);

  /** A user action: busy for the whole call when asked, the message after. */
  const act = (
    command: string,
    call: () => Promise<VaultSnapshot | null>,
    options: { busy?: boolean; clear?: boolean; done?: () => void; fail: string },
  ) => {
    if (options.busy) {
      if (busy) return;
      set_busy(true);
    }
    if (options.clear) set_message('');
    call()
      .then(
        (answer) => {
          if (!alive.current) return;
          if (answer !== null) take(answer);
          options.done?.();
        },
        (e) => {
          log_failure(command, e);
          if (alive.current) set_message(failure_message(e, options.fail));
        },
      )
      .finally(() => {
        if (options.busy && alive.current) set_busy(false);
      });
  };
  const clear_search = () => {
    set_query('');
    set_results(null);
  };
  const open_home = () =>
    act('vault_open_home', () => invoke_command(bridge, 'vault_open_home'), {
      done: () => set_message('Corvanta ID opened in a new tab.'),
      fail: 'Could not open Corvanta ID.',
    });
  const lock = () =>
    act('vault_lock', () => invoke_command(bridge, 'vault_lock'), {
      busy: true,
      done: () => {
        clear_search();
        set_message('Vault locked.');
      },
      fail: 'Could not lock the vault.',
    });
  const unlock = () =>
    act('vault_unlock', () => invoke_command(bridge, 'vault_unlock'), { busy: true, clear: true, fail: 'Could not unlock the vault.' });
  const enrol = () =>
    act('vault_begin_enrollment', () => invoke_command(bridge, 'vault_begin_enrollment'), {
      busy: true,
      clear: true,
      fail: 'Could not start enrollment.',
    });
  const new_code = () =>
    act('vault_restart_enrollment', () => invoke_command(bridge, 'vault_restart_enrollment'), {
      busy: true,
      clear: true,
      done: () => set_message('A new code is ready. The previous one no longer works.'),
      fail: 'Could not get a new code.',
    });
  const sync = () =>
    act('vault_sync', () => invoke_command(bridge, 'vault_sync'), {
      busy: true,
      clear: true,
      done: () => {
        clear_search();
        set_message('Vault is up to date.');
      },
      fail: 'Could not sync the vault.',
    });
  const set_auto_lock = (minutes: number) =>
    act('vault_set_auto_lock', () => invoke_command(bridge, 'vault_set_auto_lock', { minutes }), { fail: 'Could not change auto-lock.' });
  const try_again = () => act('vault_snapshot', () => invoke_command(bridge, 'vault_snapshot'), { fail: 'Could not read the vault.' });

  if (!snapshot && keyring_missing) {
    return (
      <div class="vault-panel vault-keyring-missing" aria-live="polite">
        <Notice Icon={KeyRound} heading={KEYRING_TEXTS.heading} text={KEYRING_TEXTS.text}>
          <Button variant="outline" onClick={() => void read()}>
            {KEYRING_TEXTS.try_again}
          </Button>
        </Notice>
      </div>
    );
  }

  if (!snapshot) {
    return (
      <div class="vault-panel vault-panel-loading" aria-live="polite">
        <Spinner size={18} />
        <p>Checking your vault…</p>
      </div>
    );
  }

  const primary = (label: string, onClick: () => void, busy_aware: boolean) => (
    <Button variant="solid" disabled={busy_aware && busy} onClick={onClick}>
      {busy_aware && busy && <Spinner />}
      {label}
    </Button>
  );

  const status = snapshot.status;
  const list = results ?? snapshot.items ?? [];
  return (
    <div class="vault-panel" aria-live="polite">
      <div class="vault-identity">
        <span class="vault-identity-icon">
          <User size={16} />
        </span>
        <span class="vault-identity-text">
          <span class="vault-identity-label">Corvanta ID</span>
          <span class="vault-identity-value">{snapshot.email || 'Not signed in'}</span>
        </span>
        {unlocked && (
          <Tooltip text="Lock the vault">
            <button type="button" class="icon-button" aria-label="Lock the vault" disabled={busy} onClick={lock}>
              <Lock size={15} />
            </button>
          </Tooltip>
        )}
      </div>

      {status === 'signedOut' && (
        <Notice Icon={User} heading="Sign in to Corvanta ID" text="Murzen belongs to your Corvanta ID. Sign in to use it in Parvello.">
          {primary('Open Corvanta ID', open_home, false)}
        </Notice>
      )}
      {status === 'noVault' && (
        <Notice
          Icon={KeyRound}
          heading="You do not have a vault yet"
          text="Murzen is created once, on Corvanta ID. Parvello can open the page for you, but it cannot create one."
        >
          {primary('Create your vault', open_home, false)}
        </Notice>
      )}
      {status === 'unavailable' && (
        <Notice Icon={CircleAlert} heading="Your vault could not be reached" text={snapshot.error || 'Check your connection and try again.'}>
          {primary('Try again', try_again, true)}
        </Notice>
      )}
      {status === 'notEnrolled' && !code && (
        <Notice
          Icon={ShieldCheck}
          heading="This device is not enrolled"
          text="Enroll this device to use your vault here. You will approve it from a device that already has it."
        >
          {primary('Enroll this device', enrol, true)}
        </Notice>
      )}
      {status === 'notEnrolled' && code && (
        <Notice
          Icon={ShieldCheck}
          heading="This device is not enrolled"
          text="Approve this device from one that already has your vault. Check that the codes match."
          code={code}
        >
          {primary('Approve on Corvanta ID', open_home, true)}
          <Button variant="outline" disabled={busy} onClick={new_code}>
            New code
          </Button>
        </Notice>
      )}
      {status === 'locked' && (
        <Notice Icon={Lock} heading="Your vault is locked" text="Unlock it to fill passwords and see what you have saved.">
          {primary('Unlock', unlock, true)}
        </Notice>
      )}

      {unlocked && (
        <>
          <label class="vault-search">
            <Search size={14} />
            <input
              type="search"
              placeholder="Search your vault"
              aria-label="Search your vault"
              value={query}
              onInput={(e) => {
                set_query((e.currentTarget as HTMLInputElement).value);
                invoke_command(bridge, 'vault_touch').catch((err) => log_failure('vault_touch', err));
              }}
            />
          </label>
          {list.length > 0 ? (
            <ul class="vault-list">
              {list.map((item) => (
                <VaultItemRow key={item.id} bridge={bridge} item={item} set_message={set_message} />
              ))}
            </ul>
          ) : snapshot.unreadableItems > 0 ? (
            <div class="vault-unreadable" role="alert">
              <p>{unreadable_text(snapshot.unreadableItems)}</p>
              <p class="vault-unreadable-detail">{snapshot.unreadableReason || 'This device may not have the key these were saved with.'}</p>
            </div>
          ) : (
            <p class="vault-empty">{query ? 'Nothing matches that search.' : 'Your vault is empty.'}</p>
          )}
          {adding ? (
            <VaultAddForm
              bridge={bridge}
              cancel={() => set_adding(false)}
              saved={(answer) => {
                take(answer);
                set_adding(false);
                clear_search();
                set_message(not_saved_reason(answer) ?? 'Saved to your vault.');
              }}
              failed={(e) => set_message(failure_message(e, 'Could not save that login.'))}
            />
          ) : (
            <button type="button" class="vault-add" onClick={() => set_adding(true)}>
              <Plus size={14} />
              Add a login
            </button>
          )}
          <div class="vault-foot">
            <label class="vault-autolock">
              Lock after
              <select value={String(snapshot.autoLockMinutes)} onChange={(e) => set_auto_lock(Number((e.currentTarget as HTMLSelectElement).value))}>
                {AUTO_LOCK_CHOICES.map((n) => (
                  <option key={n} value={String(n)}>
                    {n} min
                  </option>
                ))}
              </select>
            </label>
            <button type="button" class="vault-link" disabled={busy} onClick={sync}>
              <RefreshCw size={13} />
              Sync
            </button>
            <button type="button" class="vault-link" onClick={open_home}>
              Manage on Corvanta ID
            </button>
          </div>
        </>
      )}

      {message && (
        <p class="vault-message" role="status">
          {message}
        </p>
      )}
    </div>
  );
}

function VaultItemRow({ bridge, item, set_message }: { bridge: Bridge; item: ItemSummary; set_message(text: string): void }) {
  // The revealed password lives only here, and only for 30 seconds.
  const [secret, set_secret] = useState<string | null>(null);
  const [revealing, set_revealing] = useState(false);
  const [copied, set_copied] = useState(false);
  const hide_timer = useRef<number | null>(null);
  const copied_timer = useRef<number | null>(null);
  const alive = useRef(true);
  const clear = (timer: { current: number | null }) => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(
    () => () => {
      alive.current = false;
      clear(hide_timer);
      clear(copied_timer);
    },
    [],
  );

  const hide = () => {
    clear(hide_timer);
    set_secret(null);
  };
  const reveal = () => {
    set_revealing(true);
    invoke_command(bridge, 'vault_reveal', { itemId: item.id, field: 'password' })
      .then(
        (answer) => {
          if (!alive.current) return;
          if (answer === null) {
            set_message('That item has no password saved.');
            return;
          }
          set_secret(answer);
          clear(hide_timer);
          hide_timer.current = window.setTimeout(() => {
            hide_timer.current = null;
            set_secret(null);
          }, REVEAL_MS);
        },
        (e) => {
          log_failure('vault_reveal', e);
          if (alive.current) set_message(failure_message(e, 'Could not reveal that item.'));
        },
      )
      .finally(() => alive.current && set_revealing(false));
  };
  const copy = () => {
    if (secret === null) return;
    navigator.clipboard.writeText(secret).then(
      () => {
        if (!alive.current) return;
        set_copied(true);
        clear(copied_timer);
        copied_timer.current = window.setTimeout(() => set_copied(false), COPIED_MS);
      },
      () => alive.current && set_message('Could not copy to the clipboard.'),
    );
  };

  return (
    <li class="vault-item">
      <div class="vault-item-text">
        <span class="vault-item-title">{item.title || 'Untitled'}</span>
        <span class="vault-item-sub">{item_subline(item)}</span>
      </div>
      <div class="vault-item-actions">
        {secret === null ? (
          <Tooltip text="Reveal the password">
            <button type="button" class="icon-button" aria-label="Reveal the password" disabled={revealing} onClick={reveal}>
              {revealing ? <Spinner /> : <Eye size={15} />}
            </button>
          </Tooltip>
        ) : (
          <>
            <span class="vault-secret">{secret}</span>
            <Tooltip text={copied ? 'Copied' : 'Copy'}>
              <button type="button" class="icon-button" aria-label="Copy the password" onClick={copy}>
                {copied ? <Check size={15} /> : <Copy size={15} />}
              </button>
            </Tooltip>
            <Tooltip text="Hide">
              <button type="button" class="icon-button" aria-label="Hide the password" onClick={hide}>
                <EyeOff size={15} />
              </button>
            </Tooltip>
          </>
        )}
      </div>
    </li>
  );
}

function VaultAddForm({
  bridge,
  cancel,
  saved,
  failed,
}: {
  bridge: Bridge;
  cancel(): void;
  saved(answer: VaultSnapshot): void;
  failed(e: unknown): void;
}) {
  const [name, set_name] = useState('');
  const [username, set_username] = useState('');
  const [password, set_password] = useState('');
  const [website, set_website] = useState('');
  const [saving, set_saving] = useState(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
  const name_field = useRef<HTMLInputElement>(null);
  useEffect(() => name_field.current?.focus(), []);
  const can_save = name.trim() !== '' && password !== '' && !saving;
  const submit = (e: Event) => {
    e.preventDefault();
    if (!can_save) return;
    set_saving(true);
    invoke_command(bridge, 'vault_add_item', { title: name, username, password, url: website })
      .then(
        (answer) => alive.current && saved(answer),
        (err) => {
          log_failure('vault_add_item', err);
          if (alive.current) failed(err);
        },
      )
      .finally(() => alive.current && set_saving(false));
  };
  const input = (e: Event) => (e.currentTarget as HTMLInputElement).value;
  return (
    <form class="vault-add-form" onSubmit={submit}>
      <label>
        Name
        <input ref={name_field} placeholder="Example" value={name} onInput={(e) => set_name(input(e))} />
      </label>
      <label>
        Username
        <input autocomplete="off" value={username} onInput={(e) => set_username(input(e))} />
      </label>
      <label>
        Password
        <input type="password" autocomplete="new-password" value={password} onInput={(e) => set_password(input(e))} />
      </label>
      <label>
        Website
        <input placeholder="example.com" value={website} onInput={(e) => set_website(input(e))} />
      </label>
      <div class="vault-add-actions">
        <Button variant="outline" disabled={saving} onClick={cancel}>
          Cancel
        </Button>
        <Button variant="solid" type="submit" disabled={!can_save}>
          {saving && <Spinner />}
          Save
        </Button>
      </div>
    </form>
  );
}
