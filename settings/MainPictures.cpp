/*
 * Takes the other client's three pictures from its program file through the desktop's icons; on
 * any failure all three keep their earlier values.
 */
#include "settings/MainPictures.h"

#include "platform/programs/ProgramIcons.h"

#include <QFileInfo>

bool MainPictures::takeOtherClientPictures(ProgramIcons &icons, const QString &program)
{
    if (!QFileInfo(program).isFile())
        return false;
    const std::optional<ProgramPictures> pictures = icons.picturesOf(program);
    if (!pictures)
        return false;
    ClientIconLarge = pictures->large;
    ClientIconSmall = pictures->small;
    ClientIcon = pictures->icon;
    return true;
}
