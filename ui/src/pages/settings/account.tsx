// The Corvanta ID section: the account's state from the account store, and
// the organization that manages it.
import { Badge } from '../../kit/kit';
import { use_account } from '../../account/account_store';
import { KEYRING_TEXTS } from '../../texts';
import { Card } from './card';
import { Row } from './row';
import { SETTINGS_TEXTS as T } from './texts';

export function Account() {
  const account_state = use_account();
  const account = account_state.status;
  const keyring_missing = account === null && account_state.keyring_missing;
  const profile = account?.profile ?? null;
  const signed_in = account?.signedIn === true;
  return (
    <Card>
      <Row
        label={
          keyring_missing ? KEYRING_TEXTS.settings_label : account === null ? T.account.checking : signed_in ? T.account.connected : T.account.not_connected
        }
        hint={
          keyring_missing
            ? KEYRING_TEXTS.settings_hint
            : account === null
            ? T.account.checking_hint
            : signed_in
              ? profile?.displayName || account.email || T.account.signed_in
              : T.account.not_signed_in
        }
      >
        {signed_in && profile?.ulmPlus === true && <Badge variant="neutral">{T.account.plus}</Badge>}
      </Row>
      {signed_in && profile?.organizationId && profile.organizationName && (
        <p class="ip-row-hint ip-account-message">
          {T.account.managed_before}
          <strong>{profile.organizationName}</strong>
          {T.account.managed_after}
          {typeof profile.role === 'string' && profile.role ? T.account.role(profile.role) : ''}
        </p>
      )}
    </Card>
  );
}
