// The desktop program `tolvan`.
#include "ui/tolvan_app.h"

int main(int argc, char** argv) { return OwlMain(argc, argv); }
