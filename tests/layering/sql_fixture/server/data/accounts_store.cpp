// The data layer may speak SQL.
void removeUser(CDatabase& db, int id)
{
    db.execute(QStringLiteral("delete from users where id=?"), {id});
}
