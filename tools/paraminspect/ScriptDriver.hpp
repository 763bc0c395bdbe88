// A scripted session over the live parameter model: it runs the handlers the
// way the menus and the service commands do and prints stable text, for
// reviewers and golden tests.
//
//   options S1 S2 S3 S4 S5 POWER FIELDBUS COMM APP | options none
//   serial TEXT | ordercode TEXT           the options' identity texts
//   clock YYYY-MM-DD HH:MM | clock none
//   defaults | factory [all]               load the defaults or the factory setup
//   identity                               refresh the device identity
//   write NAME[:N] VALUE                   a service write (N counts from 1)
//   edit NAME[:N] VALUE [LANGUAGE]         an edit in the menu
//   cancel NAME[:N]                        an edit left with Cancel
//   enter NODE[:N] | leave NODE[:N]        OnEnter, MayLeave
//   page NODE[:N]|root LEVEL CODES LANG    the lines of a page (CODES: any of r, p, s, f, or -)
//   entries NAME[:N] LANGUAGE              the offered entries of a list
//   show NAME[:N]                          a stored value and its changed byte
//   format NAME[:N]                        display texts (line, editor), fixed interface text, changed byte
//   parse NAME[:N] TEXT                    store an interface text: status, value bytes and changed byte
//                                          before and after (TEXT is the rest of the line, "" empty)
//   scan                                   the change scan
//   recorded                               what the fakes recorded since the last call
//   module NAME                            the module of the following names (default Setup)
//   direct ID INSTANCE                     what the direct-access editor opens (INSTANCE from 0)
//   comm IP MASK GATEWAY | comm silent | comm none   the communication link and its addresses
//   mac TEXT                               the options' MAC text
//   flags                                  the date/time-changed and analysis-reset flags
// Values: dates YYYY-MM-DD, times HH:MM, IP addresses A.B.C.D.
#pragma once

#include <iosfwd>
#include <string>

namespace paraminspect {

// Runs the script's lines; every line's output goes to `out`, errors say the
// line number. Answers 0 when every line was understood.
int RunScript(std::istream& in, std::ostream& out);

std::string Utf8(std::u16string_view s);

}  // namespace paraminspect
