// Sanitizer options for the programs that show pages in the engine (the
// browser and the backend's live test); only those link this file.
#if defined(__SANITIZE_ADDRESS__)
// The engine's Chromium is built without the sanitizer and frees with sizes
// the sanitizer cannot match to its allocations; that check would stop every
// sanitized program that shows a page. Everything else stays checked.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// What the engine and the font library keep until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
#endif
