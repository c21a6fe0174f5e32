/*
 * Builds cl_error exceptions from Camera Link statuses, with ClStatusText supplying a fixed
 * English text for each known status when the library offers none.
 */
#include "clser/ClError.h"

// Keeps the status in code beside the message, so a handler can tell CL_ERR_TIMEOUT from other
// failures without reading the text.
cl_error::cl_error(std::int32_t status) : std::runtime_error(ClStatusText(status)), code(status) {}

cl_error::cl_error(std::int32_t status, const std::string& text) : std::runtime_error(text), code(status) {}

std::string ClStatusText(std::int32_t status)
{
    switch (status) {
        case CL_ERR_NO_ERR:
            return "No Error";
        case CL_ERR_BUFFER_TOO_SMALL:
            return "Buffer too small";
        case CL_ERR_MANU_DOES_NOT_EXIST:
            return "Manufacturer does not exist";
        case CL_ERR_PORT_IN_USE:
            return "Unable to open port";
        case CL_ERR_TIMEOUT:
            return "Timeout";
        case CL_ERR_INVALID_INDEX:
            return "Invalid index";
        case CL_ERR_INVALID_REFERENCE:
            return "Invalid reference";
        case CL_ERR_ERROR_NOT_FOUND:
            return "Error not found";
        case CL_ERR_BAUD_RATE_NOT_SUPPORTED:
            return "Baud rate not supported";
        case CL_ERR_UNABLE_TO_LOAD_DLL:
            return "Unable to load dll";
        case CL_ERR_FUNCTION_NOT_FOUND:
            return "Function not found";
        default:
            // A status not listed still gets a text carrying its decimal number: 12345 gives
            // "Unknown error (12345)".
            return "Unknown error (" + std::to_string(status) + ")";
    }
}
