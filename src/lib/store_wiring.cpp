#include "src/lib/store_wiring.h"

#include "src/store/store_commands.h"
#include "src/store/store_events.h"

namespace parvello {

namespace {

using StorePointer = std::shared_ptr<Store>;

// Arguments by their camelCase keys, with the framework's decoding texts.
class InvocationArgs final : public CommandArgs {
 public:
  explicit InvocationArgs(const host::Invocation& invocation) : inv_(invocation) {}
  std::expected<std::string, std::string> text(std::string_view key) override {
    return host::decode_command_arg<std::string>(inv_, key);
  }
  std::expected<bool, std::string> boolean(std::string_view key) override {
    return host::decode_command_arg<bool>(inv_, key);
  }
  std::expected<std::uint64_t, std::string> u64(std::string_view key) override {
    return host::decode_command_arg<std::uint64_t>(inv_, key);
  }
  std::expected<std::uint64_t, std::string> index(std::string_view key) override {
    auto i = host::decode_command_arg<host::Index>(inv_, key);
    if (!i) return std::unexpected(i.error());
    return static_cast<std::uint64_t>(i->value);
  }
  std::expected<double, std::string> number(std::string_view key) override {
    return host::decode_command_arg<double>(inv_, key);
  }
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) override {
    return host::decode_command_arg<std::optional<std::string>>(inv_, key);
  }
  std::expected<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view key) override {
    return host::decode_command_arg<std::optional<std::uint64_t>>(inv_, key);
  }

 private:
  const host::Invocation& inv_;
};

// Events to every window; the tab and ad-blocking effects join with their
// subsystems.
class HostStoreEvents final : public StoreEvents {
 public:
  explicit HostStoreEvents(const host::AppHost& app) : app_(app) {}
  void emit(std::string_view event) override { app_.emit_event(std::string(event), json::Value()); }

 private:
  const host::AppHost& app_;
};

}  // namespace

bool manage_store(const host::AppHost& app, std::unique_ptr<Store> store) {
  return app.manage<StorePointer>(StorePointer(std::move(store)));
}

std::shared_ptr<Store> managed_store(const host::AppHost& app) {
  auto held = app.try_state<StorePointer>();
  return held ? *held : nullptr;
}

host::Result<std::shared_ptr<Store>> managed_store(const host::AppHost& app, std::string_view command) {
  auto store = managed_store(app);
  if (!store) return std::unexpected(host::state_not_managed_text("store", command));
  return store;
}

void add_store_commands(CommandHandlers& handlers) {
  for (const StoreCommand& command : store_commands()) {
    handlers.add_sync(command.name, [run = command.run, name = command.name](const host::AppHost& app,
                                                                             host::Invocation invocation) {
      auto store = managed_store(app, name);
      if (!store) return answer(invocation, std::unexpected(store.error()));
      InvocationArgs args(invocation);
      HostStoreEvents events(app);
      answer(invocation, run(**store, events, args));
    });
  }
}

}  // namespace parvello
