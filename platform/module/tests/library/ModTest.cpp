// The loader's test library. HXMODTEST_WHERE tells the copies apart.
extern "C" int hxModTestAdd(int a, int b) { return a + b; }
extern "C" const char* hxModTestWhere() { return HXMODTEST_WHERE; }
