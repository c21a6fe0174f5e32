// Where the partial variant of the simulated serial library lies.
#pragma once

#include <string>

namespace clsertest {

// The path of the variant that lacks clGetErrorText and clFlushPort, without ".dll", for
// the CLSerLibrary constructor.
std::string PartialLibraryName();

}  // namespace clsertest
