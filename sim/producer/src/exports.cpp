// The exported GenTL entry points. Variants of the producer are built from this file with
// definitions that leave functions out, to drive consumers through producers that lack them:
// GTLSIM_WITHOUT_INITLIB, GTLSIM_WITHOUT_CLOSELIB, GTLSIM_WITHOUT_EVENTFLUSH,
// GTLSIM_WITHOUT_PORTURL (GCGetPortURL, which newer producers may leave to GCGetNumPortURLs and
// GCGetPortURLInfo) and GTLSIM_WITHOUT_LATER (the functions added by later versions of the
// standard).
#include "export.h"
#include "gentl_abi.h"

#define GTLSIM_FORWARD(group, name, params, args) \
    GTLSIM_API GC_ERROR name params { return gtlsim::name args; }
#define GTLSIM_OMIT(group, name, params, args)

#define GTLSIM_EXPORT_core GTLSIM_FORWARD

#if defined(GTLSIM_WITHOUT_INITLIB)
#define GTLSIM_EXPORT_init GTLSIM_OMIT
#else
#define GTLSIM_EXPORT_init GTLSIM_FORWARD
#endif

#if defined(GTLSIM_WITHOUT_CLOSELIB)
#define GTLSIM_EXPORT_close GTLSIM_OMIT
#else
#define GTLSIM_EXPORT_close GTLSIM_FORWARD
#endif

#if defined(GTLSIM_WITHOUT_EVENTFLUSH)
#define GTLSIM_EXPORT_flush GTLSIM_OMIT
#else
#define GTLSIM_EXPORT_flush GTLSIM_FORWARD
#endif

#if defined(GTLSIM_WITHOUT_PORTURL)
#define GTLSIM_EXPORT_porturl GTLSIM_OMIT
#else
#define GTLSIM_EXPORT_porturl GTLSIM_FORWARD
#endif

#if defined(GTLSIM_WITHOUT_LATER)
#define GTLSIM_EXPORT_later GTLSIM_OMIT
#else
#define GTLSIM_EXPORT_later GTLSIM_FORWARD
#endif

#define GTLSIM_EXPORT_BY_GROUP(group, name, params, args) GTLSIM_EXPORT_##group(group, name, params, args)
GTLSIM_GENTL_FUNCTIONS(GTLSIM_EXPORT_BY_GROUP)
