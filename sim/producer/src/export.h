// Marks a function for export from the simulated producer. Everything else in the library is
// hidden. The build defines GTLSIM_EXPORT as the target's export attribute.
#pragma once

#ifndef GTLSIM_EXPORT
#error "GTLSIM_EXPORT is defined by the build"
#endif

#define GTLSIM_API extern "C" GTLSIM_EXPORT
