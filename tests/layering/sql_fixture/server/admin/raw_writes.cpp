// Writes that went round the stores: each line must be reported.
void removeUser(CDatabase& db, CDBUser& row, int id)
{
    db.execute(QStringLiteral("delete from users where id=?"), {id});
    row.setFilter(QStringLiteral("login=?"), {QStringLiteral("ann")});
    // select id from users: a comment is not SQL text
}
