/*
 * Writes the help text on a cleared screen and ends the program. MainRoutine has already copied
 * the user's screen to page 1, but unlike RunSaverLoop this road does not copy it back, so the
 * help is what remains.
 */
#include <string>

#include "app/saver.h"
#include "console/errors.h"
#include "console/screen.h"
#include "console/strings.h"
#include "console/text_output.h"

namespace app {

using namespace console;

void ShowHelpScreen() {
  // 11 + 9 + 29 + 8 + 22 characters make 79, which fits an 80-column line; a longer credit text
  // could wrap.
  const std::string firstLine = std::string("MEMOBAN.EXE") + std::string(9, ' ') + "Memoban Away Message Notifier" +
                                std::string(8, ' ') + kCreditText;
  ClearScreen();
  SetColor(14, 0);
  PrintLine("");
  PrintLine(Text(firstLine));
  SetColor(15, 0);
  PrintLine("");
  SetColor(13, 0);
  PrintText("   USAGE:   ");
  SetColor(15, 0);
  PrintLine("MEMOBAN { message_text | ? | /? | /m }");
  SetColor(13, 0);
  PrintLine("");
  PrintText("   WHERE:   ");
  SetColor(15, 0);
  PrintLine("message_text      is the text to print on the screen");
  PrintLine("");
  PrintLine("            ? or /? or /h     will bring up this help screen");
  PrintLine("");
  SetColor(11, 0);
  PrintLine("   If you enter MEMOBAN without any command line parameters, you are given");
  PrintLine("   the choice of entering text for a screen message. If you do not enter");
  PrintText("   any text at this prompt, the default message ");
  // The quote marks keep colour 11; only the message between them, split over two lines, switches
  // to 15.
  PrintText(CharText(34));
  SetColor(15, 0);
  PrintLine("I'm away from my desk - be");
  PrintText("   back soon!");
  SetColor(11, 0);
  PrintText(CharText(34));
  PrintLine(" will be used.");
  PrintLine("");
  PrintLine("   Any message_text entered on the command line will automatically be trun-");
  PrintLine("   cated to 72 characters and converted to upper case.");
  PrintLine("");
  PrintLine("");
  SetColor(15, 0);
  // MainRoutine has no return after its call, so coming back from here would run on into the
  // saver.
  EndProgram();
}

}  // namespace app
