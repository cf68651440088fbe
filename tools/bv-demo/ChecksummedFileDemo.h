#pragma once

// Prints the status of a good, a damaged and a foreign checksummed file; true when each got the
// status it should.
bool runChecksummedFileDemo();
