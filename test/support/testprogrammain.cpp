#include "testmain.h"

// The one main function of the test programs, in a library of its own: a
// program that defines its own main (a bench, a tool) never pulls it in.
int main(int argc, char **argv)
{
    return VXS::Test::TestPrograms::main(argc, argv);
}
