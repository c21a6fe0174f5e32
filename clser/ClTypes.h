// Constants of the Camera Link serial communication API, under their standard names:
// status codes, baud-rate flags and the library version values of clGetManufacturerInfo.
#pragma once

#include <cstdint>

// A serial reference: the opaque handle of one open port, from clSerialInit.
using hSerRef = void*;

// Status codes. 0 is success; a library may return codes of its own besides these.
constexpr std::int32_t CL_ERR_NO_ERR = 0;
constexpr std::int32_t CL_ERR_BUFFER_TOO_SMALL = -10001;
constexpr std::int32_t CL_ERR_MANU_DOES_NOT_EXIST = -10002;
constexpr std::int32_t CL_ERR_PORT_IN_USE = -10003;
constexpr std::int32_t CL_ERR_TIMEOUT = -10004;
constexpr std::int32_t CL_ERR_INVALID_INDEX = -10005;
constexpr std::int32_t CL_ERR_INVALID_REFERENCE = -10006;
constexpr std::int32_t CL_ERR_ERROR_NOT_FOUND = -10007;
constexpr std::int32_t CL_ERR_BAUD_RATE_NOT_SUPPORTED = -10008;
constexpr std::int32_t CL_ERR_OUT_OF_MEMORY = -10009;
constexpr std::int32_t CL_ERR_INVALID_PTR = -10011;
constexpr std::int32_t CL_ERR_UNABLE_TO_LOAD_DLL = -10098;
constexpr std::int32_t CL_ERR_FUNCTION_NOT_FOUND = -10099;

// Baud-rate flags: clGetSupportedBaudRates reports several ORed into a mask,
// clSetBaudRate takes exactly one. A port starts at 9600.
constexpr std::uint32_t CL_BAUDRATE_9600 = 0x01;
constexpr std::uint32_t CL_BAUDRATE_19200 = 0x02;
constexpr std::uint32_t CL_BAUDRATE_38400 = 0x04;
constexpr std::uint32_t CL_BAUDRATE_57600 = 0x08;
constexpr std::uint32_t CL_BAUDRATE_115200 = 0x10;
constexpr std::uint32_t CL_BAUDRATE_230400 = 0x20;
constexpr std::uint32_t CL_BAUDRATE_460800 = 0x40;
constexpr std::uint32_t CL_BAUDRATE_921600 = 0x80;
// The rate in bit/s that each flag stands for, by the flag's bit: flag 1 << i is kClBaudRates[i].
constexpr std::uint32_t kClBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// The version output of clGetManufacturerInfo.
constexpr std::uint32_t CL_DLL_VERSION_NO_VERSION = 1;
constexpr std::uint32_t CL_DLL_VERSION_1_0 = 2;
constexpr std::uint32_t CL_DLL_VERSION_1_1 = 3;
constexpr std::uint32_t CL_DLL_VERSION_2_0 = 4;
constexpr std::uint32_t CL_DLL_VERSION_2_1 = 5;
