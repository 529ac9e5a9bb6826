// The account page (route `account`): whether this browser is signed in with
// Corvanta ID, the profile when it is, and sign-in, refresh, manage and
// sign-out. The status comes from the shared account status store, and so
// does a sign-in under way, which outlives the page; a sign-out's busy state
// and the message line belong to the page and end with it.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import {
  BadgeCheck,
  Building2,
  CircleUser,
  Crown,
  Globe,
  LogIn,
  LogOut,
  ShieldCheck,
  KeyRound,
  RefreshCw,
  SquareArrowOutUpRight,
  User,
} from 'lucide-preact';
import { bridge as page_bridge, log_failure } from '../../bridge/bridge';
import { invoke_command, listen_event, type AccountProfile, type AccountStatus } from '../../bridge/commands';
import { AUTH_RESULT_EVENT, use_account } from '../../account/account_store';
import { Badge, Button } from '../../kit/kit';
import { IpPage } from '../scaffold';
import { KEYRING_TEXTS } from '../../texts';
import { ACCOUNT_TEXTS as T } from './texts';
import '../../styles/account.css';

/** A failure raised in the page shows its own message; a backend text gives the fixed one. */
export function failure_message(failure: unknown, fixed: string): string {
  return failure instanceof Error && failure.message ? failure.message : fixed;
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

export function account_name(status: AccountStatus): string {
  return text(status.profile?.displayName) ?? text(status.email) ?? T.fallback_name;
}

/** The organisation, only with both its id and its name. */
export function organization_of(profile: AccountProfile | null | undefined): { name: string; logo: string | null; role: string | null } | null {
  const id = text(profile?.organizationId);
  const name = text(profile?.organizationName);
  if (!profile || !id || !name) return null;
  return { name, logo: text(profile.organizationLogoUrl), role: text(profile.role) };
}

export function AccountPage() {
  const store = use_account();
  const status = store.status;
  // A sign-in under way outlives the page (its tab is left for the sign-in's
  // own): the page drawn again shows it, with its Cancel.
  const [signing_out, set_signing_out] = useState(false);
  const busy = signing_out || store.sign_in_pending;
  const [message, set_message] = useState(() => (store.sign_in_pending ? T.messages.opening : ''));

  // The page's own listener, beside the store's: it ends busy and tells the result.
  useEffect(() => {
    let alive = true;
    const registration = listen_event(page_bridge(), AUTH_RESULT_EVENT, (result) => {
      if (!alive) return;
      store.set_sign_in_pending(false);
      set_message(result.success === true ? T.messages.signed_in : text(result.message) ?? T.failures.result);
    }).catch((e) => {
      log_failure(`listen ${AUTH_RESULT_EVENT}`, e);
      return null;
    });
    return () => {
      alive = false;
      void registration.then((unlisten) => unlisten?.().catch((e) => log_failure('unlisten', e)));
    };
  }, []);

  const sign_in = () => {
    store.set_sign_in_pending(true);
    set_message(T.messages.opening);
    invoke_command(page_bridge(), 'begin_login').catch((e) => {
      store.set_sign_in_pending(false);
      set_message(failure_message(e, T.failures.sign_in));
    });
  };
  const cancel = () =>
    invoke_command(page_bridge(), 'cancel_login').then(
      () => {
        store.set_sign_in_pending(false);
        set_message(T.messages.cancelled);
      },
      (e) => set_message(failure_message(e, T.failures.cancel)),
    );
  const refresh = () =>
    void store.refresh().then((ok) => set_message(ok ? T.messages.refreshed : T.messages.refresh_failed));
  const manage = () =>
    invoke_command(page_bridge(), 'open_corvanta_id_home').catch((e) => set_message(failure_message(e, T.failures.manage)));
  const sign_out = async () => {
    set_signing_out(true);
    try {
      await invoke_command(page_bridge(), 'sign_out');
      await store.refresh();
      set_message(T.messages.signed_out);
    } catch (e) {
      await store.refresh();
      set_message(failure_message(e, T.failures.sign_out));
    }
    set_signing_out(false);
  };

  return (
    <IpPage icon={CircleUser} title={T.title} description={T.description}>
      <section class="account-page-section" aria-live="polite">
        {status === null && store.keyring_missing ? (
          <div class="account-card parvello-texture account-signed-out account-keyring-missing" role="alert">
            <span class="account-empty-icon">
              <KeyRound size={25} />
            </span>
            <h2 class="account-signed-out-title">{KEYRING_TEXTS.heading}</h2>
            <p class="account-signed-out-text">{KEYRING_TEXTS.text}</p>
            <div class="account-actions">
              <Button variant="outline" onClick={() => void store.refresh()}>
                <RefreshCw size={15} />
                {KEYRING_TEXTS.try_again}
              </Button>
            </div>
          </div>
        ) : status === null ? (
          <div class="account-card parvello-texture">
            <p class="account-loading">{T.checking}</p>
          </div>
        ) : status.signedIn ? (
          <ProfileCard status={status} busy={busy} refresh={refresh} manage={manage} sign_out={() => void sign_out()} />
        ) : (
          <div class="account-card parvello-texture account-signed-out">
            <span class="account-empty-icon">
              <User size={25} />
            </span>
            <p class="account-eyebrow">{T.signed_out_eyebrow}</p>
            <h2 class="account-signed-out-title">{T.signed_out_heading}</h2>
            <p class="account-signed-out-text">{T.signed_out_text}</p>
            <div class="account-actions">
              <Button disabled={busy} onClick={sign_in}>
                <LogIn size={16} />
                {T.sign_in}
              </Button>
              {store.sign_in_pending && (
                <Button variant="outline" onClick={() => void cancel()}>
                  {T.cancel}
                </Button>
              )}
            </div>
          </div>
        )}
        {message && (
          <p class="account-message" role="status">
            {message}
          </p>
        )}
      </section>
    </IpPage>
  );
}

function ProfileCard({
  status,
  busy,
  refresh,
  manage,
  sign_out,
}: {
  status: AccountStatus;
  busy: boolean;
  refresh: () => void;
  manage: () => void;
  sign_out: () => void;
}) {
  const profile = status.profile ?? null;
  const avatar = text(profile?.avatarUrl);
  const plus = profile?.ulmPlus === true;
  const organization = organization_of(profile);
  const country = text(profile?.country);
  const email = text(status.email);
  const session = status.expiresAt !== undefined && status.expiresAt !== null;
  return (
    <div class="account-card parvello-texture account-profile-card">
      <div class="account-profile-head">
        <span class="account-avatar">
          {avatar ? (
            <img src={avatar} alt="" referrerpolicy="no-referrer" draggable={false} />
          ) : (
            <span class="account-avatar-fallback">
              <User size={29} />
            </span>
          )}
          {plus && (
            <span class="account-avatar-badge" title={T.plus}>
              <Crown size={13} />
            </span>
          )}
        </span>
        <div class="account-identity-copy">
          <p class="account-eyebrow">{T.signed_in_eyebrow}</p>
          <h2 class="account-name">{account_name(status)}</h2>
          {email && <p class="account-email">{email}</p>}
          {organization && (
            <p class="account-managed">
              {T.managed_before}
              <strong>{organization.name}</strong>
              {T.managed_after}
            </p>
          )}
        </div>
        {plus && <Badge variant="neutral">{T.plus}</Badge>}
      </div>
      {organization && (
        <div class="account-organization">
          {organization.logo ? (
            <img class="account-organization-logo" src={organization.logo} alt="" width={34} height={34} referrerpolicy="no-referrer" draggable={false} />
          ) : (
            <Building2 class="account-organization-icon" size={19} />
          )}
          <div class="account-organization-copy">
            <span class="account-fact-label">{T.organization}</span>
            <strong>{organization.name}</strong>
          </div>
          {organization.role && <Badge variant="neutral">{organization.role}</Badge>}
        </div>
      )}
      <div class="account-facts">
        {country && <Fact icon={<Globe size={16} />} label={T.country} value={country} />}
        <Fact icon={<ShieldCheck size={16} />} label={T.account} value={profile?.deactivated === true ? T.deactivated : T.active} />
        {session && <Fact icon={<BadgeCheck size={16} />} label={T.session} value={T.active} />}
      </div>
      <div class="account-footer">
        <p class="account-footer-note">{T.footer_note}</p>
        <div class="account-actions">
          <Button variant="outline" disabled={busy} onClick={refresh}>
            <Globe size={15} />
            {T.refresh}
          </Button>
          <Button variant="outline" disabled={busy} onClick={manage}>
            <SquareArrowOutUpRight size={15} />
            {T.manage}
          </Button>
          <Button variant="outline" disabled={busy} onClick={sign_out}>
            <LogOut size={15} />
            {T.sign_out}
          </Button>
        </div>
      </div>
    </div>
  );
}

function Fact({ icon, label, value }: { icon: ComponentChildren; label: string; value: string }) {
  return (
    <div class="account-fact">
      <span class="account-fact-icon">{icon}</span>
      <span class="account-fact-copy">
        <span class="account-fact-label">{label}</span>
        <strong>{value}</strong>
      </span>
    </div>
  );
}
