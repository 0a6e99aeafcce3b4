#pragma once

#include <QString>
#include <string>

// The alert that tells the user an address did not reach a desktop program, whichever screen or
// document asked for it.
namespace hand_off_alerts {

// What the alert says for an address: the number of a call, the recipient of a mail, the place
// of a map, the page, the file, or the address itself. A page or an address is told by `named`
// when the user knows it by another text than its URL (a catalogue's value).
QString title(const std::string& url, const std::string& named = {});

// Every address the desktop does not take from now on ends in that alert over the topmost
// screen.
void install();

} // namespace hand_off_alerts
