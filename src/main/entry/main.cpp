/*
 * Passes the arguments to launcher_main unchanged and returns its exit code.
 */
#include "main/entry/process_entry.hpp"

int main(int argc, char** argv) { return qm::launcher_main(argc, argv); }
