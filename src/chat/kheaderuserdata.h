#pragma once
#include <QTextBlockUserData>

class KObject;

// Marks the header line of a drawn chat message with its sender: where the sender's name
// stands in the block, and the sender's kind and id.
class KHeaderUserData : public QTextBlockUserData
{
public:
    KHeaderUserData(int start, int length, KObject *object);

    int start = 0;
    int length = 0;
    int kind = -1;
    int id = 0;
};
