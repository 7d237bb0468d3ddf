/*
 * Creates a private System V segment, maps it here, and asks the X server to attach it writable,
 * undoing each earlier step when a later one fails.
 */
#include "core/imaging/x11/X11SharedSegment.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {

X11SharedSegment attachSharedSegment(xcb_connection_t* connection, std::size_t size) {
    X11SharedSegment result;
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return result;
    void* address = ::shmat(id, nullptr, 0);
    // shmat reports failure as (void*)-1 rather than null; the unmapped segment is then removed.
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return result;
    }
    result.segment = xcb_generate_id(connection);
    // Writable: the server puts the pixels of ShmGetImage there (a read-only attachment makes every
    // read fail with BadAccess).
    const auto error = xcbOwned(
        xcb_request_check(connection, xcb_shm_attach_checked(connection, result.segment, static_cast<std::uint32_t>(id), 0)));
    ::shmctl(id, IPC_RMID, nullptr);
    // Removal is already marked whether or not the server accepted, so a refusal leaves only the
    // local mapping to undo.
    if (error) {
        result.serverErrorCode = error->error_code;
        ::shmdt(address);
        return result;
    }
    result.address = address;
    result.size = size;
    return result;
}

}  // namespace halvex::x11
