// Hivemap, the host's resource-tree library: a camera's resources as a tree of named values,
// read and written over a Wirelink control (zeb/comm/Wirelink.h).
//
// The camera is a text-command camera: commands end in CR, each answer is one line ending in
// CR LF, and "help?" answers with the list of its commands, for example
//   Commands: id? temp? baud? baud=<rate> echo <text> help?
// Hivemap learns the tree from that list, at the first call that needs it (resRefresh learns
// it again): "name?" makes a readable resource, "name=<...>" a writable one (written as
// "name=value"), "name <...>" one written as "name value"; other words are not resources.
// Dots in a command name are levels of the tree: "sensor.temp?" is the resource "temp" below
// "sensor". A resource's path is its command name; the root's path is "".
//
// Nothing is cached but the tree itself: every read sends "name?" and every write its command
// over the control, each with its answer as one exchange during which the control is held
// (commLockControl), so that another thread's traffic on the control cannot come between.
// Input left over from earlier traffic is flushed first. An answer is bounded in length
// (kResMaxValueSize) and in time (resSetTimeout); an answer "ERR" or "ERR <reason>" is the
// camera's refusal.
//
// Every call may be made from any thread. Statuses: 0 for done; a status of the control
// (Wirelink's, such as kCommUnknownControl when the control is closed, or a callback's 4, 6
// or 7) is passed on unchanged, except that a read timing out while the answer is awaited
// gives kResNoAnswer (kResBadAnswer once part of the answer came); Hivemap's own are the
// kRes* codes below. resStatusText names them all.
//
// Printing a tree:
//   unsigned int Print(void*, const char*, const char* name, unsigned int depth, unsigned int,
//                      unsigned int status, const char* value)
//   {
//       std::printf("%*s%s%s%s\n", int(2 * depth - 2), "", name,
//                   value ? " = " : status ? ": " : "", value ? value : status ? resStatusText(status) : "");
//       return 0;
//   }
//   resWalk(handle, true, Print, nullptr);
#pragma once

#include <cstdint>

extern "C" {

// 0 = none.
typedef std::uintptr_t HivemapHandle;

// 0 = opened and the new handle written to *handle; otherwise *handle stays untouched. Checks
// that the control exists and moves no bytes: the camera is first asked when the tree is.
unsigned int resOpen(HivemapHandle* handle, unsigned int control);
// The handle is gone. Harmless on 0 and on a handle that is gone already. A call running on
// the handle on another thread finishes normally.
void resDestroy(HivemapHandle handle);

// Asks the camera for its commands and replaces the tree; on failure the old tree (if any)
// stays and the next call that needs a tree asks again when there is none.
unsigned int resRefresh(HivemapHandle handle);

// The children of the node at `path`, in the order in which the camera listed them.
unsigned int resGetChildCount(HivemapHandle handle, const char* path, unsigned int* count);
// The name (not the path) of the child at `index`; the child's path is `path` + "." + name,
// or name below the root. Text results follow one size rule: `size` gives the buffer's size
// in bytes and receives the size that the text needs, its NUL included; a null or too small
// buffer gives kResBufferTooSmall and leaves the buffer untouched.
unsigned int resGetChildName(HivemapHandle handle, const char* path, unsigned int index, char* name,
                             unsigned int* size);

constexpr unsigned int kResReadable = 1;
constexpr unsigned int kResWritable = 2;
// kResReadable and kResWritable as the resource allows; 0 for a node that only groups others.
unsigned int resGetAccess(HivemapHandle handle, const char* path, unsigned int* access);

// Reads the value from the camera now. A buffer of kResMaxValueSize bytes always suffices;
// after kResBufferTooSmall the next call reads the camera again.
unsigned int resReadValue(HivemapHandle handle, const char* path, char* value, unsigned int* size);
// Sends the value to the camera now and waits for the camera's answer. A value must be
// printable text (no line end or other control character).
unsigned int resWriteValue(HivemapHandle handle, const char* path, const char* value);

// The longest time that one answer may take, from the end of its command to its line end
// (default kResDefaultTimeoutMs). A camera that says nothing is noticed sooner, by the
// control's own transfer time-out.
unsigned int resSetTimeout(HivemapHandle handle, unsigned int milliseconds);

// Called for every node below the root, depth first, in the camera's order: its path and
// name, its depth (1 for the root's children), its access, and, when values are read and the
// node is readable, the status of the read and the value (null unless the status is 0). A
// non-zero result ends the walk, and resWalk returns it.
typedef unsigned int (*ResVisitFunction)(void* context, const char* path, const char* name, unsigned int depth,
                                         unsigned int access, unsigned int status, const char* value);
// Visits the tree; with `readValues` every readable value is read from the camera on the way
// (a failed read does not end the walk). The result is the status of learning the tree, or
// the visitor's result that ended the walk.
unsigned int resWalk(HivemapHandle handle, bool readValues, ResVisitFunction visit, void* context);

// A short English text for any status of Hivemap or Wirelink; never null.
const char* resStatusText(unsigned int status);

}  // extern "C"

// The longest answer line, in bytes with the NUL that value buffers add.
constexpr unsigned int kResMaxValueSize = 4097;
constexpr unsigned int kResDefaultTimeoutMs = 5000;

// Hivemap's own statuses.
constexpr unsigned int kResInvalidHandle = 0x0200;    // no such handle, or destroyed
constexpr unsigned int kResInvalidArgument = 0x0201;  // a required pointer is null
constexpr unsigned int kResNoSuchResource = 0x0202;   // no node has this path
constexpr unsigned int kResNotReadable = 0x0203;      // the resource has no read command
constexpr unsigned int kResNotWritable = 0x0204;      // the resource has no write command
constexpr unsigned int kResBufferTooSmall = 0x0205;   // *size now holds the size needed
constexpr unsigned int kResBadValue = 0x0206;         // a value with a control character, or too long
constexpr unsigned int kResNoAnswer = 0x0207;         // the camera said nothing
constexpr unsigned int kResBadAnswer = 0x0208;        // not a line of text, or broken off
constexpr unsigned int kResAnswerTooLong = 0x0209;    // no line end within kResMaxValueSize - 1 bytes
constexpr unsigned int kResAnswerTooSlow = 0x020A;    // no line end within the answer time
constexpr unsigned int kResRefused = 0x020B;          // the camera answered "ERR ..."
constexpr unsigned int kResNoResources = 0x020C;      // the camera lists no resources
constexpr unsigned int kResIncompleteWrite = 0x020D;  // the control sent only part of a command
