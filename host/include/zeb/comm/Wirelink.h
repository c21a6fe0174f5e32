// Wirelink, the host's communication library: byte channels ("controls") to cameras. A
// device creates a control, binds it to its transport with three callbacks and a parameter
// of its own, and the host's tools (terminal, GenCP node map, Hivemap) move bytes through
// it with commWrite, commRead and commFlush.
//
// Every call returns a status: 0 for done. Callback statuses pass through unchanged (by
// convention 4 timed out, 6 write failed, 7 read failed, 0xFFFFFFFF no device); the
// library's own failures are the kComm* codes below. Control ids are never reused while
// the library is loaded. Transfers on one control are serialised: a commWrite, commRead or
// commFlush runs to its end before another one on the same control starts, and a caller
// that needs several transfers in a row to stay together (a request and its answer) holds
// the control with commLockControl. Different controls are independent.
#pragma once

extern "C" {

typedef unsigned int (*CommWriteFunction)(unsigned int control, const void* data, unsigned int* count);
typedef unsigned int (*CommReadFunction)(unsigned int control, void* data, unsigned int* count);
typedef unsigned int (*CommFlushFunction)(unsigned int control, void* data, unsigned int* count);

// 0 = created, the new id written to *control.
unsigned int commCreateControl(unsigned int kind, unsigned int* control);
unsigned int commSetDeviceID(unsigned int control, unsigned int device);
unsigned int commSetControlParam(unsigned int control, void* param);
// *param stays untouched when the control has none.
unsigned int commGetControlParam(unsigned int control, void** param);
unsigned int commWriteControlFunction(unsigned int control, CommWriteFunction f);
unsigned int commReadControlFunction(unsigned int control, CommReadFunction f);
unsigned int commFlushControlFunction(unsigned int control, CommFlushFunction f);
// The control is gone. Waits until a transfer running on it has finished and another
// thread holding it (commLockControl) has given it back. A thread that closes a control it
// holds itself gets the library's status for its later transfers on it, and its unlocks
// still succeed.
unsigned int commCloseControl(unsigned int control);

// The host's own use: each calls the control's callback. `count`: in, the bytes to send or
// wanted; out, the bytes sent or received.
unsigned int commWrite(unsigned int control, const void* data, unsigned int* count);
unsigned int commRead(unsigned int control, void* data, unsigned int* count);
unsigned int commFlush(unsigned int control);

// Holds the control for the calling thread across several transfers (an exchange of a
// request and its answer); other threads' transfers on it wait. Nests; every successful
// lock is matched by one unlock from the same thread.
unsigned int commLockControl(unsigned int control);
unsigned int commUnlockControl(unsigned int control);

}  // extern "C"

// The library's own statuses (callback statuses are passed on unchanged, see above).
constexpr unsigned int kCommUnknownControl = 0x0100;   // no such control, or closed
constexpr unsigned int kCommNoFunction = 0x0101;       // the control has no callback for this
constexpr unsigned int kCommInvalidArgument = 0x0102;  // a required pointer is null
constexpr unsigned int kCommNotLocked = 0x0103;        // unlock without a lock by this thread
constexpr unsigned int kCommNoFreeId = 0x0104;         // every id was given out once already
