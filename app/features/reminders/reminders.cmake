# Reminders: the list of upcoming and past reminders, the dialog that adds
# and edits one, and the writes.
halvix_feature(reminders)
