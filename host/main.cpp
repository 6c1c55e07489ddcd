/*
 * Passes the command line to run_host and exits with the code it returns.
 */
#include "app/host_app.h"

int main(int argc, char** argv) { return nodara::host::run_host(argc, argv); }
