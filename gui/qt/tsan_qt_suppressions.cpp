// Under ThreadSanitizer a program with Qt windows carries the rules of tests/tsan-qt.supp itself,
// so that it passes however it is started (the program also when a test starts it). The
// distribution's Qt is not built with ThreadSanitizer: memory that Qt allocates on one thread and
// reuses on another under its own locks (its thread pool, the queue of posted events, GLib's
// allocator under Qt's GLib event loop on Qt's own threads, and the bus connections that QtDBus
// serves on its own thread through libdbus) looks unsynchronised. Only the
// interceptors that Qt's libraries and GLib call are ignored; every access of our own code stays
// checked.
// Linked only into ThreadSanitizer builds of the program, the window tests, the program tests and
// the stand-in notification service.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libQt6DBus.so.6\n"
         "called_from_lib:libdbus-1.so.3\n";
}
