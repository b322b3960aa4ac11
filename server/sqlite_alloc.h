// The memory allocator SQLite uses in this process. Storing a large chunk
// makes SQLite build the whole record in one fresh allocation; blocks of
// 4 MiB and more therefore come from their own mappings advised for
// transparent huge pages, which turns thousands of page faults into a few
// dozen. Smaller blocks go to malloc as before.
#pragma once

namespace ploven::server {

// Installs the allocator unless SQLite is already initialised in this
// process (then it keeps its own). Call before the first database opens.
void InstallSqliteAllocator();

}  // namespace ploven::server
