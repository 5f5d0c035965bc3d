// The options every test program of the sanitizer build runs with, whether
// CTest, a script or a developer by hand starts it (and the programs a test
// starts in turn). ASAN_OPTIONS and UBSAN_OPTIONS in the environment still
// take precedence.
//
// Leaks are not looked for: the toolkit and fontconfig keep objects to the
// end of the process. The fuzzing run looks for them in the readers of
// outside bytes. A report stops the program, so that a test fails on it.

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:abort_on_error=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
