#include "dbclient.h"

#include <ibase.h>

void settleDatabaseClient()
{
    ISC_STATUS_ARRAY status = {};
    isc_db_handle handle = 0;
    const char dpb[] = {isc_dpb_version1};
    // An empty name names no database, so nothing is opened or created; the failure is the expected answer.
    if (isc_attach_database(status, 0, "", &handle, sizeof dpb, dpb) == 0 && handle)
        isc_detach_database(status, &handle);
}
