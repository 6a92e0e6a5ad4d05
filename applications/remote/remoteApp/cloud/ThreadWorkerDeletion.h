#pragma once

class QObject;
class QThread;

// Deletes worker on its own thread as that thread finishes, before the thread's last round of
// deferred deletions. What the worker's destructor hands to deleteLater (a network access manager's
// network session) is still freed in that round; with deleteLater on finished, the worker itself
// would only go in that last round and whatever it hands on would never be deleted.
void deleteWhenThreadFinishes(QThread& thread, QObject* worker);
