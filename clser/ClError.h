// Camera Link serial failures as exceptions: cl_error carries the failing status, and its
// text is the serial library's own description when the library offers one, else a fixed
// built-in text.
#pragma once

#include "clser/ClTypes.h"

#include <cstdint>
#include <stdexcept>
#include <string>

class CLSerLibrary;

class cl_error : public std::runtime_error {
public:
    // The text is ClStatusText(status).
    explicit cl_error(std::int32_t status);
    // The text is taken as given: no code or prefix is added.
    cl_error(std::int32_t status, const std::string& text);

    // The Camera Link status that the error reports.
    std::int32_t code;
};

// The built-in text of a status: the names of the standard codes, else
// "Unknown error (<status>)".
std::string ClStatusText(std::int32_t status);

// Defined beside the library (CLSerLibrary.cpp), whose own texts it asks for.
// Returns when the status is 0, otherwise throws cl_error with the library's own text for
// the status (asked through its clGetErrorText) or, failing that, the built-in text.
// `library` may be null: then only built-in texts are used.
void CheckClStatus(const CLSerLibrary* library, std::int32_t status);
