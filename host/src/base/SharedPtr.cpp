/*
 * An atomic reference count that deletes itself when the last reference is released.
 */
#include "zeb/SharedPtr.h"

namespace zeb {

CReferenceCounter* CReferenceCounter::Create() { return new CReferenceCounter(); }

void CReferenceCounter::AddRef() { __atomic_add_fetch(&count_, 1, __ATOMIC_RELAXED); }

bool CReferenceCounter::Release()
{
    // Acquire-release makes every other holder's writes visible to the thread that deletes.
    if (__atomic_sub_fetch(&count_, 1, __ATOMIC_ACQ_REL) != 0) return false;
    delete this;
    return true;
}

long CReferenceCounter::count() const { return __atomic_load_n(&count_, __ATOMIC_ACQUIRE); }

}  // namespace zeb
