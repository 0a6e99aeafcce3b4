#pragma once

// Installs the PDF reader as the shared opener of the host screen; call once at start.
void installReaderOpener();
