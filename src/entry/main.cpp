/*
 * Passes the arguments to `launcher_main`, whose result becomes the exit status.
 */
#include "entry/process_entry.hpp"

int main(int argc, char** argv) { return qm::entry::launcher_main(argc, argv, qm::entry::launcher_application()); }
