-- The vault's tables on the hosted backend, under row security on the
-- token's user. Read by the headless vault suites and the desktop run.
create table public.murzen_vaults (
  id text primary key,
  owner_id text not null,
  kind text not null default 'personal',
  wrapped_vault_key bytea not null,
  key_version bigint not null default 1,
  created_at timestamptz not null default clock_timestamp());
create table public.murzen_items (
  id text primary key,
  vault_id text not null references public.murzen_vaults(id),
  owner_id text not null default auth.uid(),
  schema_version bigint not null default 1,
  key_version bigint not null default 1,
  nonce bytea not null,
  ciphertext bytea not null,
  wrapped_item_key bytea not null,
  revision bigint not null default 1,
  created_at timestamptz not null default clock_timestamp(),
  deleted_at timestamptz);
create table public.murzen_devices (
  id text primary key,
  user_id text not null,
  name text not null,
  platform text not null,
  public_key bytea not null,
  wrapped_ak bytea,
  status text not null default 'pending',
  created_at timestamptz not null default clock_timestamp());
alter table public.murzen_vaults enable row level security;
alter table public.murzen_items enable row level security;
alter table public.murzen_devices enable row level security;
create policy own_vaults on public.murzen_vaults for select to authenticated using (owner_id = auth.uid());
create policy own_items on public.murzen_items for select to authenticated using (
  exists (select 1 from public.murzen_vaults v where v.id = vault_id and v.owner_id = auth.uid()));
create policy add_items on public.murzen_items for insert to authenticated with check (
  owner_id = auth.uid() and exists (select 1 from public.murzen_vaults v where v.id = vault_id and v.owner_id = auth.uid()));
create policy own_devices on public.murzen_devices for select to authenticated using (user_id = auth.uid());
create policy add_devices on public.murzen_devices for insert to authenticated with check (
  user_id = auth.uid() and status = 'pending' and wrapped_ak is null);
grant select on public.murzen_vaults to authenticated;
grant select, insert on public.murzen_items to authenticated;
grant select, insert on public.murzen_devices to authenticated;
