/** The colour class of a method badge: GET green, POST blue, PUT amber, DELETE red. */
export function methodClass(method: string): string {
  switch (method.toUpperCase()) {
    case 'GET':
      return 'm-get';
    case 'POST':
      return 'm-post';
    case 'PUT':
      return 'm-put';
    case 'PATCH':
      return 'm-patch';
    case 'DELETE':
      return 'm-delete';
    default:
      return 'm-other';
  }
}
