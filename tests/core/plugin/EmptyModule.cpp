// A valid shared library that registers no plugin.
extern "C" int velmoraTestEmptyModule() {
  return 42;
}
