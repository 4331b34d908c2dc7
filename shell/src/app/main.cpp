/*
 * Passes the command line to `run` and returns its exit status.
 */
#include "app/run.hpp"

int main(int argc, char** argv) {
    return velmora::app::run(argc, argv);
}
