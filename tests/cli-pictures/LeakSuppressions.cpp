// Fontconfig, under pango, keeps its font caches for the life of the process
// and never frees them; LeakSanitizer would report them at every exit of a
// program that drew text. Only that library's allocations are excused.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
