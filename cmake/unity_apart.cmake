# Sources compiled on their own instead of in a unity group (see
# parvello_unity_sources): their file-local names clash with a neighbour's.
# Paths from the project root.
set(PARVELLO_UNITY_APART
  platform/crypto/ed25519.cpp
  platform/fs/unusable_file_test.cpp
  platform/fs/write_json_atomic_test.cpp
  src/browser/find_in_page.cpp
  src/browser/navigation.cpp
  src/browser/page_source.cpp
  src/browser/save_page.cpp
  src/browser/tab_page_commands.cpp
  src/browser/window_zoom.cpp
  src/murzen/commands/add_login_item.cpp
  src/store/bookmark_dialogs.cpp
  src/store/closed_tabs_file.cpp
  src/update/install.cpp
  src/windows/tab_commands.cpp
  src/windows/tab_lifecycle_app_test.cpp
  src/windows/tab_moves.cpp
  src/windows/tab_state.cpp
)
