/*
 * Keeps secrets in the desktop's Secret Service through libsecret's blocking calls. Each operation
 * takes the mutex, gets the connection from connect(), and, apart from open, makes one libsecret
 * call with the schema and the two attributes that identify the item. When such a call fails, the
 * connection is dropped if the bus has closed, so a later call can make a new one. A failed
 * connection is NoStorageAccess, a failed call is PlatformFailure, and a lookup or removal that
 * finds nothing without an error is NoEntry.
 */
#include "platform/credstore/secret_service_store.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace parvello::credstore {
namespace {

// Items are found by the schema "<identifier>.Credential" and their two
// attributes.
SecretSchema make_schema(const std::string& name) {
  // The schema only points to the name's characters, so the string must outlive it and stay
  // unchanged. The null entry ends the attribute list.
  return SecretSchema{
      name.c_str(),
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
}

// Owns the error a GLib call may fill in and frees it on every way out of the caller.
struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() { g_clear_error(&error); }
  // The message without the remote error's D-Bus name in front.
  std::string message() const {
    if (error == nullptr) return "unknown error";
    // Edits the error in place: "GDBus.Error:some.Name: Denied" becomes "Denied".
    g_dbus_error_strip_remote_error(error);
    return error->message;
  }
};

struct HashTableDeleter {
  void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// The table has no free functions and only borrows the strings, so both names must outlive it. The
// callers use it as a temporary that lasts until the libsecret call returns.
Attributes attributes_of(const std::string& service, const std::string& name) {
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(name.c_str()));
  return table;
}

}  // namespace

// Members are initialised in the order declared, so the name must stay before the schema that
// points into it. Copying or moving this struct could leave the pointer aimed at the old string;
// it is held by pointer and stays in place.
struct SecretServiceStore::Schema {
  explicit Schema(std::string identifier) : name(std::move(identifier) + ".Credential"), schema(make_schema(name)) {}
  std::string name;
  SecretSchema schema;  // points into `name`
};

struct SecretServiceStore::Connection {
  SecretService* service = nullptr;
  GDBusConnection* bus = nullptr;  // owned by the service
  ~Connection() {
    // Releasing the service also gives up its hold on the bus, so the bus is not released
    // separately.
    if (service != nullptr) g_object_unref(service);
  }
};

SecretServiceStore::SecretServiceStore(const std::string& identifier)
    : schema_(std::make_unique<Schema>(identifier)) {}

// Defined here because the header only declares Schema and Connection, and their owning pointers
// need the full types to delete them.
SecretServiceStore::~SecretServiceStore() = default;

// The caller must hold the mutex. The pointer it gets belongs to the store and is good only until
// forget_if_closed() drops the connection.
std::expected<SecretServiceStore::Connection*, Error> SecretServiceStore::connect() {
  if (connection_) return connection_.get();
  GErrorHolder error;
  // A service object of our own rather than libsecret's shared one, so a
  // failed attempt is not remembered and the next call tries again.
  auto connection = std::make_unique<Connection>();
  connection->service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr,
                                                 &error.error);
  if (connection->service == nullptr) {
    return std::unexpected(
        Error::no_storage_access("no Secret Service is reachable on the session bus (" + error.message() + ")"));
  }
  connection->bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(connection->service));
  // The shared session connection would otherwise end the whole program
  // when the bus goes away; a store that cannot be reached is a failure
  // the callers report instead.
  g_dbus_connection_set_exit_on_close(connection->bus, FALSE);
  // Kept only once everything has worked; on the early return above, the local pointer cleans up.
  connection_ = std::move(connection);
  return connection_.get();
}

// An error on a bus that is still open keeps the connection. After this call the caller's
// connection pointer may be dangling, so callers return straight away.
void SecretServiceStore::forget_if_closed() {
  if (connection_ && g_dbus_connection_is_closed(connection_->bus)) connection_.reset();
}

std::expected<void, Error> SecretServiceStore::open(const std::string&, const std::string&) {
  std::lock_guard lock(mutex_);
  // Being able to connect is the whole test, so the names are not used.
  auto connection = connect();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return {};
}

std::expected<void, Error> SecretServiceStore::write(const std::string& service, const std::string& name,
                                                     std::span<const std::uint8_t> secret) {
  std::lock_guard lock(mutex_);
  auto connection = connect();
  if (!connection) return std::unexpected(std::move(connection.error()));
  // libsecret copies the bytes into memory it wipes on release.
  SecretValue* value =
      secret_value_new(reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()),
                       "application/octet-stream");
  // A readable label for the item, such as "acct@svc"; lookups go by the attributes and not by
  // this.
  std::string label = name + "@" + service;
  GErrorHolder error;
  // An item with the same attributes is updated, which is what makes a second write a replacement.
  gboolean stored = secret_service_store_sync((*connection)->service, &schema_->schema,
                                              attributes_of(service, name).get(), SECRET_COLLECTION_DEFAULT,
                                              label.c_str(), value, nullptr, &error.error);
  // Released before the result is checked, so success and failure both let go of it.
  secret_value_unref(value);
  if (!stored) {
    forget_if_closed();
    return std::unexpected(Error::platform_failure(error.message()));
  }
  return {};
}

std::expected<crypto::SecretBytes, Error> SecretServiceStore::read(const std::string& service,
                                                                   const std::string& name) {
  std::lock_guard lock(mutex_);
  auto connection = connect();
  if (!connection) return std::unexpected(std::move(connection.error()));
  GErrorHolder error;
  SecretValue* value = secret_service_lookup_sync((*connection)->service, &schema_->schema,
                                                  attributes_of(service, name).get(), nullptr, &error.error);
  if (value == nullptr) {
    // Null stands for both a failure and a missing item; only the error tells them apart.
    if (error.error != nullptr) {
      forget_if_closed();
      return std::unexpected(Error::platform_failure(error.message()));
    }
    return std::unexpected(Error::no_entry());
  }
  gsize size = 0;
  const gchar* bytes = secret_value_get(value, &size);
  // The bytes belong to the value, so they are copied out before it is released.
  crypto::SecretBytes out(reinterpret_cast<const std::uint8_t*>(bytes),
                          reinterpret_cast<const std::uint8_t*>(bytes) + size);
  secret_value_unref(value);
  return out;
}

std::expected<void, Error> SecretServiceStore::remove(const std::string& service, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto connection = connect();
  if (!connection) return std::unexpected(std::move(connection.error()));
  GErrorHolder error;
  gboolean removed = secret_service_clear_sync((*connection)->service, &schema_->schema, attributes_of(service, name).get(),
                                               nullptr, &error.error);
  if (!removed) {
    // False without an error means that no item matched.
    if (error.error != nullptr) {
      forget_if_closed();
      return std::unexpected(Error::platform_failure(error.message()));
    }
    return std::unexpected(Error::no_entry());
  }
  return {};
}

}  // namespace parvello::credstore
