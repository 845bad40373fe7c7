// The converter's own source, built into the fuzz target with its entry point renamed so that
// the target can run it as a function, once per input, on a fresh set of its globals.
#define main SprmakeMain
#include "../sprmake/sprmake.cpp"
