#include "app/run.h"

int main(int argc, char** argv) { return app::RunMain(argc, argv); }
