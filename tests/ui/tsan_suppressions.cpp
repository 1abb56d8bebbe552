// Under ThreadSanitizer this program carries the rules of tests/tsan-qt.supp itself, so that it
// passes however it is started. The distribution's Qt is not built with ThreadSanitizer: the
// memory operations inside Qt's own thread pool look unsynchronised. Only the interceptors that
// Qt's libraries call are ignored; every access of our own code stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n";
}
