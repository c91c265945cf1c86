// Which running Lapscope holds a log line that is not in the race log yet. Each running
// instance has a name of its own, kept alive by a named mutex for as long as the process runs;
// a claim whose mutex is gone belongs to an instance that ended, and is free to take.
#pragma once
#include <string>

// This instance's name in the store's claims: sixteen hexadecimal digits, made at the first call.
const std::string& LogLineHolder();

// Whether the instance of that name still runs. A name that is not one of ours runs nowhere.
bool LogLineHolderRuns(const std::string& holder);

// The name of the mutex that keeps a holder alive; empty for a name that is not one of ours.
std::wstring LogLineHolderMutexName(const std::string& holder);
